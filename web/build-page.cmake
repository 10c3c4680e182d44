# Builds the page as quendar-web serves it (cmake -P, from the build):
# each script and style sheet under a name that carries its content's hash,
# so that a browser may keep it for a year; index.html pointing at those
# names; a gzip and a brotli copy of each file beside it; and the file
# table `files.txt` the server reads: one line a served path,
#   TARGET FILE HASH CACHING ENCODINGS CONTENT-TYPE
# CACHING is "immutable" or "revalidate", ENCODINGS the compressed copies
# there are ("gzip,br", or "-" for none).
#
# The terminal's font goes as WOFF2 under a hashed name, kept for a year
# like the scripts; style.css names it.
#
# Variables: SOURCE (the page's own files), MODULES (its npm packages), OUT
# (the folder served), GZIP and BROTLI (the programs; BROTLI may be empty),
# FONT (the TrueType font of the terminal) and WOFF2 (woff2_compress; where
# empty, the font goes as TrueType, compressed like the scripts).
# node (on PATH) runs the tool that splits the terminal component.

cmake_minimum_required(VERSION 3.20)

foreach(v SOURCE MODULES OUT GZIP FONT)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "build-page.cmake: ${v} is not set")
  endif()
endforeach()

# What an earlier build left: its files go, so that only this build's are served.
if(EXISTS "${OUT}/files.txt")
  file(STRINGS "${OUT}/files.txt" old_lines)
  foreach(line IN LISTS old_lines)
    string(REPLACE " " ";" fields "${line}")
    list(GET fields 1 old)
    file(REMOVE "${OUT}/${old}" "${OUT}/${old}.gz" "${OUT}/${old}.br")
  endforeach()
endif()
file(MAKE_DIRECTORY "${OUT}")

set(table "")

# Compresses OUT/NAME both ways; sets `encodings` to what was kept (a copy
# no smaller than the file is not worth sending).
function(compress name)
  file(SIZE "${OUT}/${name}" plain_size)
  set(kept "")
  set(ways "gzip|${GZIP}|-9 -n|gz")
  if(BROTLI)
    list(APPEND ways "br|${BROTLI}|-q 11|br")
  endif()
  foreach(way IN LISTS ways)
    string(REPLACE "|" ";" way "${way}")
    list(GET way 0 coding)
    list(GET way 1 program)
    list(GET way 2 flags)
    list(GET way 3 suffix)
    separate_arguments(flags)
    execute_process(COMMAND "${program}" ${flags} -c "${OUT}/${name}" OUTPUT_FILE "${OUT}/${name}.${suffix}"
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${program} failed on ${name}")
    endif()
    file(SIZE "${OUT}/${name}.${suffix}" packed_size)
    if(packed_size LESS plain_size)
      list(APPEND kept ${coding})
    else()
      file(REMOVE "${OUT}/${name}.${suffix}")
    endif()
  endforeach()
  if(kept)
    string(REPLACE ";" "," kept "${kept}")
  else()
    set(kept "-")
  endif()
  set(encodings "${kept}" PARENT_SCOPE)
endfunction()

# Writes CONTENT as BASE.HASH.EXT, adds its line to the table, and sets
# `served` to the path the page names it by.
function(add_hashed base ext content type)
  string(SHA256 hash "${content}")
  string(SUBSTRING "${hash}" 0 16 short)
  set(name "${base}.${short}.${ext}")
  file(WRITE "${OUT}/${name}" "${content}")
  compress("${name}")
  set(table "${table}/${name} ${name} ${short} immutable ${encodings} ${type}\n" PARENT_SCOPE)
  set(served "/${name}" PARENT_SCOPE)
endfunction()

set(js_type "text/javascript; charset=utf-8")
set(css_type "text/css; charset=utf-8")

# The terminal component, split by tools/split-component.js into two scripts
# the browser compiles side by side as they load, each marked to be
# compiled whole, without the pointer to the source map (not served).
find_program(NODE NAMES node nodejs)
if(NOT NODE)
  message(FATAL_ERROR "build-page.cmake: node is not installed")
endif()
execute_process(COMMAND "${NODE}" "${SOURCE}/tools/split-component.js" "${MODULES}/@xterm/xterm/lib/xterm.js"
                        "${OUT}/component-first.tmp" "${OUT}/component-rest.tmp"
                RESULT_VARIABLE rc ERROR_VARIABLE why)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "build-page.cmake: the terminal component could not be split: ${why}")
endif()
file(READ "${OUT}/component-first.tmp" content)
add_hashed(xterm-modules js "${content}" "${js_type}")
set(xterm_modules_js "${served}")
file(READ "${OUT}/component-rest.tmp" content)
add_hashed(xterm js "${content}" "${js_type}")
set(xterm_js "${served}")
file(REMOVE "${OUT}/component-first.tmp" "${OUT}/component-rest.tmp")
file(READ "${MODULES}/@xterm/xterm/css/xterm.css" content)
add_hashed(xterm css "${content}" "${css_type}")
set(xterm_css "${served}")
# The font, converted here from the TrueType one (the same glyphs in a
# third of the bytes); style.css's placeholder for it becomes its name.
set(font_source "url(\"/font/terminal.woff2\") format(\"woff2\")")
if(WOFF2)
  file(COPY_FILE "${FONT}" "${OUT}/font.tmp.ttf")
  execute_process(COMMAND "${WOFF2}" "${OUT}/font.tmp.ttf" RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE why)
  if(NOT rc EQUAL 0 OR NOT EXISTS "${OUT}/font.tmp.woff2")
    message(FATAL_ERROR "build-page.cmake: ${FONT} could not be converted to WOFF2: ${why}")
  endif()
  file(SHA256 "${OUT}/font.tmp.woff2" hash)
  string(SUBSTRING "${hash}" 0 16 short)
  set(font_name "terminal.${short}.woff2")
  file(RENAME "${OUT}/font.tmp.woff2" "${OUT}/${font_name}")
  file(REMOVE "${OUT}/font.tmp.ttf")
  set(table "${table}/font/${font_name} ${font_name} ${short} immutable - font/woff2\n")
  set(font_built "url(\"/font/${font_name}\") format(\"woff2\")")
else()
  file(SHA256 "${FONT}" hash)
  string(SUBSTRING "${hash}" 0 16 short)
  set(font_name "terminal.${short}.ttf")
  file(COPY_FILE "${FONT}" "${OUT}/${font_name}")
  compress("${font_name}")
  set(table "${table}/font/${font_name} ${font_name} ${short} immutable ${encodings} font/ttf\n")
  set(font_built "url(\"/font/${font_name}\") format(\"truetype\")")
endif()

# The page's own scripts and style sheets, each named /NAME.EXT in index.html.
set(renames "/xterm/xterm-modules.js=${xterm_modules_js}" "/xterm/xterm.js=${xterm_js}" "/xterm/xterm.css=${xterm_css}")
file(GLOB own RELATIVE "${SOURCE}" "${SOURCE}/*.js" "${SOURCE}/*.css")
list(SORT own)
foreach(name IN LISTS own)
  string(REGEX MATCH "^([a-z0-9-]+)\\.(js|css)$" parsed "${name}")
  if(NOT parsed)
    message(FATAL_ERROR "web/${name}: a page file is named in lower-case letters, digits and dashes")
  endif()
  set(base "${CMAKE_MATCH_1}")
  set(ext "${CMAKE_MATCH_2}")
  file(READ "${SOURCE}/${name}" content)
  if(name STREQUAL "style.css")
    string(FIND "${content}" "${font_source}" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "style.css does not name the font as ${font_source}")
    endif()
    string(REPLACE "${font_source}" "${font_built}" content "${content}")
  endif()
  if(ext STREQUAL "js")
    add_hashed("${base}" js "${content}" "${js_type}")
  else()
    add_hashed("${base}" css "${content}" "${css_type}")
  endif()
  list(APPEND renames "/${name}=${served}")
endforeach()

# index.html names them; it keeps its own name and is revalidated.
file(READ "${SOURCE}/index.html" page)
foreach(pair IN LISTS renames)
  string(REPLACE "=" ";" pair "${pair}")
  list(GET pair 0 from)
  list(GET pair 1 to)
  string(FIND "${page}" "\"${from}\"" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "index.html does not name ${from}")
  endif()
  string(REPLACE "\"${from}\"" "\"${to}\"" page "${page}")
endforeach()
file(WRITE "${OUT}/index.html" "${page}")
string(SHA256 hash "${page}")
string(SUBSTRING "${hash}" 0 16 short)
compress(index.html)
set(html "text/html; charset=utf-8")
set(table "${table}/ index.html ${short} revalidate ${encodings} ${html}\n")
set(table "${table}/index.html index.html ${short} revalidate ${encodings} ${html}\n")

file(WRITE "${OUT}/files.txt.new" "${table}")
file(RENAME "${OUT}/files.txt.new" "${OUT}/files.txt")
