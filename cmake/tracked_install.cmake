# `make install`, `make install-web` and `make uninstall`: the install of
# the build's components, with a record of what it put where, so that an
# uninstall takes back exactly that: the files (from the install manifests)
# and the folders the install made because they were not there before.
# Folders that were there stay, and so does anything else found in them.
#
#   cmake -DACTION=install -DBUILD=DIR -DRECORD=DIR [-DPREFIX=DIR]
#         [-DCOMPONENTS=default;web] -P cmake/tracked_install.cmake
#   cmake -DACTION=uninstall -DRECORD=DIR -P cmake/tracked_install.cmake
#
# DESTDIR comes from the environment, as `cmake --install` takes it. The
# record (files.txt, folders.txt: whole paths, DESTDIR included) is kept in
# RECORD, by default the build folder's install-record/; installs into the
# same record add up, and an uninstall takes back all of them.

cmake_minimum_required(VERSION 3.20)

if(NOT RECORD)
  message(FATAL_ERROR "RECORD (the folder of the install record) is not set")
endif()
get_filename_component(RECORD "${RECORD}" ABSOLUTE)
if(BUILD)
  get_filename_component(BUILD "${BUILD}" ABSOLUTE)
endif()
set(files_record "${RECORD}/files.txt")
set(folders_record "${RECORD}/folders.txt")

function(read_record file out)
  set(lines)
  if(EXISTS "${file}")
    file(STRINGS "${file}" lines)
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# What `cmake --install` does, for each component of COMPONENTS into DESTDIR
# `destdir`: the build's install script run here, so that the files it
# installed are read from its own list (CMAKE_INSTALL_MANIFEST_FILES) into
# `out` (DESTDIR included), not from the manifest file it leaves in the
# build folder, which another install from the same build may be writing at
# the same time.
function(install_components destdir out)
  set(installed)
  set(ENV{DESTDIR} "${destdir}")
  if(PREFIX)
    set(CMAKE_INSTALL_PREFIX "${PREFIX}")
  endif()
  foreach(component IN LISTS COMPONENTS)
    if(component STREQUAL "default")
      unset(CMAKE_INSTALL_COMPONENT)
    else()
      set(CMAKE_INSTALL_COMPONENT "${component}")
    endif()
    set(CMAKE_INSTALL_MANIFEST_FILES)
    include("${BUILD}/cmake_install.cmake")
    # The list names the files without DESTDIR, where they were put.
    foreach(file IN LISTS CMAKE_INSTALL_MANIFEST_FILES)
      list(APPEND installed "${destdir}${file}")
    endforeach()
  endforeach()
  set(${out} "${installed}" PARENT_SCOPE)
endfunction()

if(ACTION STREQUAL "install")
  if(NOT BUILD OR NOT COMPONENTS)
    message(FATAL_ERROR "BUILD and COMPONENTS are needed to install")
  endif()
  set(destdir "$ENV{DESTDIR}")

  # Which folders the install is about to make: those of a trial install
  # into a scratch folder that are not at the destination now.
  set(stage "${RECORD}/stage")
  file(REMOVE_RECURSE "${stage}")
  execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${stage}"
      ${CMAKE_COMMAND} -DACTION=trial "-DBUILD=${BUILD}" "-DRECORD=${RECORD}" "-DPREFIX=${PREFIX}"
      "-DCOMPONENTS=${COMPONENTS}" -P "${CMAKE_CURRENT_LIST_FILE}"
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "The install failed:\n${output}")
  endif()
  file(GLOB_RECURSE staged LIST_DIRECTORIES true RELATIVE "${stage}" "${stage}/*")
  read_record("${folders_record}" made)
  # DESTDIR itself, and the folders above it, when the install makes them.
  set(above "${destdir}")
  while(above AND NOT EXISTS "${above}")
    list(APPEND made "${above}")
    get_filename_component(above "${above}" DIRECTORY)
  endwhile()
  foreach(path IN LISTS staged)
    if(IS_DIRECTORY "${stage}/${path}" AND NOT IS_SYMLINK "${stage}/${path}"
        AND NOT EXISTS "${destdir}/${path}")
      list(APPEND made "${destdir}/${path}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${stage}")

  install_components("${destdir}" listed)
  read_record("${files_record}" installed)
  list(APPEND installed ${listed})
  list(REMOVE_DUPLICATES installed)
  list(REMOVE_DUPLICATES made)
  list(JOIN installed "\n" text)
  file(WRITE "${files_record}" "${text}\n")
  list(JOIN made "\n" text)
  file(WRITE "${folders_record}" "${text}\n")
  list(LENGTH installed count)
  message(STATUS "Installed ${count} files; `make uninstall` takes them back")

elseif(ACTION STREQUAL "trial")
  install_components("$ENV{DESTDIR}" ignored)

elseif(ACTION STREQUAL "uninstall")
  if(NOT EXISTS "${files_record}")
    message(STATUS "Nothing to uninstall: ${files_record} is not there")
    return()
  endif()
  read_record("${files_record}" installed)
  read_record("${folders_record}" made)
  foreach(file IN LISTS installed)
    if(EXISTS "${file}" OR IS_SYMLINK "${file}")
      message(STATUS "Removing ${file}")
      file(REMOVE "${file}")
    endif()
  endforeach()
  # The deepest first, so that a folder's own made folders are gone before
  # it is looked at; one that still holds something is kept.
  list(SORT made ORDER DESCENDING)
  foreach(folder IN LISTS made)
    if(IS_DIRECTORY "${folder}" AND NOT IS_SYMLINK "${folder}")
      file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
      if(left)
        message(STATUS "Keeping ${folder}: it holds files the install did not put there")
      else()
        file(REMOVE_RECURSE "${folder}")
      endif()
    endif()
  endforeach()
  file(REMOVE_RECURSE "${RECORD}")

else()
  message(FATAL_ERROR "ACTION must be install or uninstall")
endif()
