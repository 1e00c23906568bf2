# Cross-builds wavwrap.exe with mingw-w64 in BUILD and zips it with the README,
# the licence and the manual page as text into ZIP, for Windows users.
# SOURCE is the source tree; GROFF renders the manual page.
# Runs a command, with execute_process's options after it; any failure ends the build.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${ARGN}: failed with ${result}")
  endif()
endfunction()

run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64.cmake
    -DCMAKE_BUILD_TYPE=Release -DWAVWRAP_BUILD_TESTS=OFF)
run(${CMAKE_COMMAND} --build ${BUILD} --target wavwrap)

set(staging ${BUILD}/zip/wavwrap)
file(REMOVE_RECURSE ${BUILD}/zip)
file(MAKE_DIRECTORY ${staging})
file(COPY ${BUILD}/wavwrap.exe ${SOURCE}/README.md ${SOURCE}/LICENSE DESTINATION ${staging})
# Plain text, no escapes or overstriking, for any editor.
run(${GROFF} -man -Tutf8 -P-cbou ${SOURCE}/doc/wavwrap.1 OUTPUT_FILE ${staging}/wavwrap.txt)
file(REMOVE ${ZIP})
run(${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip wavwrap WORKING_DIRECTORY ${BUILD}/zip)
