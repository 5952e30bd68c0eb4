# The libraries from outside the project that the firmware may link, and the list of those it does link: About
# shows that list, so it names what the image holds and nothing else. A row is
#   NAME | LICENCE | WEB PAGE | PATTERN [| PATTERN...]
# where a pattern (a regular expression without "|") is matched against the names in the firmware's link closure
# (targets, imported targets and library files). A library linked for the first time needs a row here.
set(TEKO_OPEN_SOURCE_ROWS
    "cJSON|MIT|https://github.com/DaveGamble/cJSON|^cjson$"
    "libpng|libpng|http://www.libpng.org/pub/png/libpng.html|^PNG::PNG$"
    "libqrencode|LGPL 2.1+|https://fukuchi.org/works/qrencode/|QRENCODE"
    "lwIP|BSD|https://savannah.nongnu.org/projects/lwip/|^lwip$"
    "Mbed TLS|Apache 2.0 or GPLv2+|https://www.trustedfirmware.org/projects/mbed-tls/|libmbedcrypto|libmbedtls|libmbedx509"
    "Nanopb|ZLib|https://jpa.kapsi.fi/nanopb/|nanopb"
    "SpiderMonkey|MPL 2.0|https://spidermonkey.dev/|^PkgConfig::MOZJS$|libmozjs"
    "stb|MIT|https://github.com/nothings/stb|^stb$|libstb\\."
    "ZLib|ZLib|https://zlib.net/|^ZLIB::ZLIB$|libz\\.")

set(TEKO_OPEN_SOURCE_DIR ${CMAKE_BINARY_DIR}/open_source CACHE INTERNAL "the build's open-source component list")

# The names reachable from `target` through its link libraries. The board models (sim/, host/) are not the
# firmware's: the walk does not go into them.
function(_teko_link_closure target out)
  set(_seen "")
  set(_queue ${target})
  while(_queue)
    list(POP_FRONT _queue _item)
    if(_item MATCHES "^\\$<LINK_ONLY:(.*)>$")
      set(_item ${CMAKE_MATCH_1})
    endif()
    if(_item STREQUAL "" OR _item MATCHES "^(::@|\\$<|-|LINKER:)")
      continue()
    endif()
    if(_item IN_LIST _seen)
      continue()
    endif()
    list(APPEND _seen ${_item})
    if(NOT TARGET ${_item})
      continue()
    endif()
    get_target_property(_imported ${_item} IMPORTED)
    if(NOT _imported)
      get_target_property(_dir ${_item} SOURCE_DIR)
      if(_dir MATCHES "^${PROJECT_SOURCE_DIR}/(sim|host)(/|$)")
        continue()
      endif()
      get_target_property(_libs ${_item} LINK_LIBRARIES)
      if(_libs)
        list(APPEND _queue ${_libs})
      endif()
    else()
      get_target_property(_location ${_item} IMPORTED_LOCATION)
      if(_location)
        list(APPEND _seen ${_location})
      endif()
    endif()
    get_target_property(_interface ${_item} INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _queue ${_interface})
    endif()
  endwhile()
  set(${out} ${_seen} PARENT_SCOPE)
endfunction()

# Writes the list for the firmware `target` (called once every target exists): components.txt, one
# "name|licence|web page" a line, and about_libs.inc, the same as C rows.
function(teko_open_source_generate target)
  _teko_link_closure(${target} _closure)
  set(_text "")
  set(_rows "")
  foreach(_row IN LISTS TEKO_OPEN_SOURCE_ROWS)
    string(REPLACE "|" ";" _fields "${_row}")
    list(POP_FRONT _fields _name _licence _url)
    set(_linked FALSE)
    foreach(_pattern IN LISTS _fields)
      foreach(_entry IN LISTS _closure)
        if(_entry MATCHES "${_pattern}")
          set(_linked TRUE)
        endif()
      endforeach()
    endforeach()
    if(_linked)
      string(APPEND _text "${_name}|${_licence}|${_url}\n")
      string(APPEND _rows "    {\"${_name}\", \"${_licence}\", \"${_url}\"},\n")
    endif()
  endforeach()
  file(CONFIGURE OUTPUT ${TEKO_OPEN_SOURCE_DIR}/components.txt CONTENT "${_text}" @ONLY)
  file(CONFIGURE OUTPUT ${TEKO_OPEN_SOURCE_DIR}/about_libs.inc CONTENT "${_rows}" @ONLY)
endfunction()
