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

# Recast/Detour (1.6.0 from Debian's source, the same API the engine uses from the native 1.5.1 package).
find_path(RECAST_INCLUDE_DIR Recast.h PATHS "${prefix}/include" PATH_SUFFIXES recastnavigation NO_DEFAULT_PATH)
if(NOT RECAST_INCLUDE_DIR)
  message(FATAL_ERROR "${prefix} holds no recastnavigation: run scripts/setup-web again")
endif()
set(RECAST_LIB "${prefix}/lib/libRecast.a")
set(DETOUR_LIB "${prefix}/lib/libDetour.a")
set(DETOUR_CROWD_LIB "${prefix}/lib/libDetourCrowd.a")
