# Installs the build into a temporary prefix and runs the installed program from "/" (headless, two seconds of
# game time): it must find its data and font under PREFIX/share/shopgame by itself. Nothing else is moved or
# hidden; SHOPGAME_DATA is cleared so that no override can help, and XDG_DATA_HOME points into the prefix so that
# the run's saves and log stay out of the user's own folder.
string(RANDOM LENGTH 8 tag)
set(prefix "${BUILD_DIR}/Testing/install-${tag}")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${prefix}"
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${rc}):\n${out}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SHOPGAME_DATA "XDG_DATA_HOME=${prefix}/xdg"
    "${prefix}/bin/shopgame" --headless --seconds 2
  WORKING_DIRECTORY / RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
set(log "")
if(EXISTS "${prefix}/xdg/shopgame/shopgame.log")
  file(READ "${prefix}/xdg/shopgame/shopgame.log" log)
endif()
file(REMOVE_RECURSE "${prefix}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the installed copy failed (${rc}):\n${out}")
endif()
if(NOT log MATCHES "game data from [^\n]*/install-${tag}/share/shopgame \\(install prefix\\)")
  message(FATAL_ERROR "the installed copy did not read its own data:\n${out}\n${log}")
endif()
if(NOT out MATCHES "summary: game time 2\\.[0-9][0-9] s")
  message(FATAL_ERROR "no summary line for two seconds of play:\n${out}")
endif()
