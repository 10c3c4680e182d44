# `make install`, `make install-web` and `make uninstall`: `cmake --install`
# of the build's components, with a record of what it put where, so that an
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
set(files_record "${RECORD}/files.txt")
set(folders_record "${RECORD}/folders.txt")

function(read_record file out)
  set(lines)
  if(EXISTS "${file}")
    file(STRINGS "${file}" lines)
  endif()
  set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# cmake --install of each component of COMPONENTS into DESTDIR `destdir`.
function(install_components destdir)
  foreach(component IN LISTS COMPONENTS)
    set(command ${CMAKE_COMMAND} --install "${BUILD}")
    if(PREFIX)
      list(APPEND command --prefix "${PREFIX}")
    endif()
    if(NOT component STREQUAL "default")
      list(APPEND command --component "${component}")
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E env "DESTDIR=${destdir}" ${command}
      RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "The install of ${component} failed:\n${output}")
    endif()
  endforeach()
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
  install_components("${stage}")
  file(GLOB_RECURSE staged LIST_DIRECTORIES true RELATIVE "${stage}" "${stage}/*")
  read_record("${folders_record}" made)
  foreach(path IN LISTS staged)
    if(IS_DIRECTORY "${stage}/${path}" AND NOT IS_SYMLINK "${stage}/${path}"
        AND NOT EXISTS "${destdir}/${path}")
      list(APPEND made "${destdir}/${path}")
    endif()
  endforeach()
  file(REMOVE_RECURSE "${stage}")

  install_components("${destdir}")
  read_record("${files_record}" installed)
  foreach(component IN LISTS COMPONENTS)
    if(component STREQUAL "default")
      set(manifest "${BUILD}/install_manifest.txt")
    else()
      set(manifest "${BUILD}/install_manifest_${component}.txt")
    endif()
    file(STRINGS "${manifest}" listed)
    list(APPEND installed ${listed})
  endforeach()

  list(REMOVE_DUPLICATES installed)
  list(REMOVE_DUPLICATES made)
  list(JOIN installed "\n" text)
  file(WRITE "${files_record}" "${text}\n")
  list(JOIN made "\n" text)
  file(WRITE "${folders_record}" "${text}\n")
  list(LENGTH installed count)
  message(STATUS "Installed ${count} files; `make uninstall` takes them back")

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
