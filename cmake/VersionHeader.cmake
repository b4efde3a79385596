# Writes the build's version header (run at every build by the velmora_version target).
#   cmake -DSOURCE_DIR=... -DOUTPUT=... -DPROJECT_VERSION=... -P VersionHeader.cmake
# The git description is added when the sources are a checkout; the file is rewritten only when
# its text changes, so an unchanged checkout rebuilds nothing.
set(describe "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(
    COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} describe --tags --always --dirty --match "v[0-9]*"
    OUTPUT_VARIABLE describe
    ERROR_QUIET
    RESULT_VARIABLE failed
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    set(describe "")
  endif()
endif()
# Exactly the release's tag says nothing the version does not.
if(describe STREQUAL "v${PROJECT_VERSION}")
  set(describe "")
endif()
string(REGEX REPLACE "[^A-Za-z0-9._+-]" "" describe "${describe}")
set(text "// Generated at build time from the project version and the git description.
#pragma once
#define VELMORA_PROJECT_VERSION \"${PROJECT_VERSION}\"
#define VELMORA_GIT_DESCRIBE \"${describe}\"
")
set(old "")
if(EXISTS ${OUTPUT})
  file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL text)
  file(WRITE ${OUTPUT} "${text}")
endif()
