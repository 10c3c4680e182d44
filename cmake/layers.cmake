# The program's layers, one static library a folder of src/: io, then
# database, then program, then search and listing (apart from each other),
# then start. A library links only the layers below it.
#
# Each library's headers are reached through an include root of its own in
# the build folder that holds nothing but a link named for the folder
# (include-roots/search/search -> src/search). A target sees the roots of
# the libraries it links and of nothing else, and src/ itself is on no
# include path: an include of a layer above, or of one beside, finds no
# such file and fails the build.

# Makes the include root of `folder` (a folder under src/, or the current
# source folder) and puts it on `target`'s public include path.
# A folder below src/ ("web/pages") gets the root "web-pages".
function(quendar_include_root target folder)
  string(REPLACE "/" "-" root_name ${folder})
  set(root ${CMAKE_BINARY_DIR}/include-roots/${root_name})
  if(NOT IS_SYMLINK ${root}/${folder})
    get_filename_component(link_parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${link_parent})
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# The library quendar_<folder> of every .cpp file of the current folder and
# its subfolders but main.cpp, seeing its own headers and those of `LINKS`.
function(quendar_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 layer "" "" "LINKS")
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER sources EXCLUDE REGEX ".*/main\\.cpp$")
  add_library(quendar_${folder} STATIC ${sources})
  quendar_include_root(quendar_${folder} ${folder})
  target_link_libraries(quendar_${folder} PUBLIC ${layer_LINKS} PRIVATE quendar_warnings)
endfunction()
