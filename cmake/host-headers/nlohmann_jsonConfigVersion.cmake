# The version of the build machine's package decides.
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake OPTIONAL RESULT_VARIABLE _velmora_version_file)
if(NOT _velmora_version_file)
  set(PACKAGE_VERSION_UNSUITABLE TRUE)
endif()
