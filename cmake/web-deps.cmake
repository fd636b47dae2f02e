# The libraries of the web flavour, under the same target names as the native find_package calls give, so that
# engine/, game/ and level/ link the same way on both. Everything comes from SHOPGAME_WEB_PREFIX
# (scripts/setup-web); glm and nlohmann-json are header-only and live in its include/.
set(prefix "${SHOPGAME_WEB_PREFIX}")
if(NOT EXISTS "${prefix}/lib/libSDL2.a")
  message(FATAL_ERROR "${prefix} holds no web libraries: run scripts/setup-web first")
endif()

find_package(box2d CONFIG REQUIRED)
find_package(fmt CONFIG REQUIRED)
find_package(spdlog CONFIG REQUIRED)
find_package(Threads REQUIRED)

function(shopgame_web_header_lib name)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include")
endfunction()
shopgame_web_header_lib(glm::glm)
shopgame_web_header_lib(nlohmann_json::nlohmann_json)

add_library(SQLite::SQLite3 STATIC IMPORTED GLOBAL)
set_target_properties(SQLite::SQLite3 PROPERTIES IMPORTED_LOCATION "${prefix}/lib/libsqlite3.a"
  INTERFACE_INCLUDE_DIRECTORIES "${prefix}/include")

# Recast/Detour: built by scripts/setup-web when the Debian mirror serves its source. Without it the libraries
# still compile against the native package's headers (the same upstream version), and only the program cannot
# be linked: SHOPGAME_WEB_CAN_LINK says which.
set(SHOPGAME_WEB_CAN_LINK ON)
find_path(RECAST_INCLUDE_DIR Recast.h PATHS "${prefix}/include" PATH_SUFFIXES recastnavigation NO_DEFAULT_PATH)
if(RECAST_INCLUDE_DIR)
  set(RECAST_LIB "${prefix}/lib/libRecast.a")
  set(DETOUR_LIB "${prefix}/lib/libDetour.a")
  set(DETOUR_CROWD_LIB "${prefix}/lib/libDetourCrowd.a")
else()
  message(WARNING "recastnavigation is not built for the web (scripts/setup-web could not download its source): "
    "compiling against /usr/include/recastnavigation, and the web program will not be linked")
  set(RECAST_INCLUDE_DIR /usr/include/recastnavigation)
  set(RECAST_LIB "")
  set(DETOUR_LIB "")
  set(DETOUR_CROWD_LIB "")
  set(SHOPGAME_WEB_CAN_LINK OFF)
endif()
