# Writes the build record's texts from git into OUTPUT, touching it only when they changed (so an unchanged tree
# rebuilds nothing). Without git (a source copy) the texts say so.
find_package(Git QUIET)

function(_git out)
  set(${out} "" PARENT_SCOPE)
  if(GIT_FOUND)
    execute_process(COMMAND ${GIT_EXECUTABLE} ${ARGN} WORKING_DIRECTORY ${SOURCE_DIR}
                    OUTPUT_VARIABLE _value RESULT_VARIABLE _result ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_result EQUAL 0)
      set(${out} "${_value}" PARENT_SCOPE)
    endif()
  endif()
endfunction()

_git(_hash rev-parse --short=8 HEAD)
_git(_branch rev-parse --abbrev-ref HEAD)
_git(_count rev-list --count HEAD)
_git(_origin config --get remote.origin.url)
_git(_status status --porcelain --untracked-files=no)

if(_hash STREQUAL "")
  set(_hash "unknown")
endif()
if(_branch STREQUAL "")
  set(_branch "unknown")
endif()
if(_count STREQUAL "")
  set(_count "0")
endif()
if(_origin STREQUAL "")
  set(_origin "local")
endif()
# A credential in the remote's address must not end up in the firmware image, nor a folder of the machine that
# built it (a checkout cloned from a path): such an origin is "local".
string(REGEX REPLACE "^([a-zA-Z][a-zA-Z0-9+.-]*://)[^/@]*@" "\\1" _origin "${_origin}")
if(_origin MATCHES "^file:" OR NOT _origin MATCHES "^[a-zA-Z][a-zA-Z0-9+.-]*://|^[^/:]+@[^/:]+:")
  set(_origin "local")
endif()
if(_status STREQUAL "")
  set(_dirty "false")
else()
  set(_dirty "true")
endif()
string(TIMESTAMP _date "%Y-%m-%d" UTC)

# Quotes and backslashes would end the C strings early.
foreach(_name _branch _origin)
  string(REPLACE "\\" "\\\\" ${_name} "${${_name}}")
  string(REPLACE "\"" "\\\"" ${_name} "${${_name}}")
endforeach()

set(_text "// Generated at build time from git; do not edit.
#pragma once
#define TEKO_VERSION_GIT_HASH \"${_hash}\"
#define TEKO_VERSION_GIT_BRANCH \"${_branch}\"
#define TEKO_VERSION_BUILD_DATE \"${_date}\"
#define TEKO_VERSION_TEXT \"r${_count}\"
#define TEKO_VERSION_DIRTY ${_dirty}
#define TEKO_VERSION_GIT_ORIGIN \"${_origin}\"
")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} _old)
else()
  set(_old "")
endif()
if(NOT _old STREQUAL _text)
  file(WRITE ${OUTPUT} "${_text}")
endif()
