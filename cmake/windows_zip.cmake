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

# Stripped: the debugging sections are most of an unstripped .exe, and no use to its users.
run(${CMAKE_COMMAND} -S ${SOURCE} -B ${BUILD} -G Ninja -DCMAKE_TOOLCHAIN_FILE=${SOURCE}/cmake/mingw-w64.cmake
    -DCMAKE_BUILD_TYPE=Release -DWAVWRAP_BUILD_TESTS=OFF -DCMAKE_EXE_LINKER_FLAGS=-s)
run(${CMAKE_COMMAND} --build ${BUILD} --target wavwrap)

set(staging ${BUILD}/zip/wavwrap)
file(REMOVE_RECURSE ${BUILD}/zip)
file(MAKE_DIRECTORY ${staging})
file(COPY ${BUILD}/wavwrap.exe ${SOURCE}/README.md ${SOURCE}/LICENSE DESTINATION ${staging})
# Plain text, no escapes or overstriking, for any editor; groff's typographic
# hyphens, minus signs and quotes made ASCII, which every console shows. The
# Japanese message texts stay UTF-8.
execute_process(COMMAND ${GROFF} -man -Tutf8 -P-cbou ${SOURCE}/doc/wavwrap.1 OUTPUT_VARIABLE page RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${GROFF}: failed with ${result}")
endif()
foreach(pair "‐;-" "−;-" "‘;'" "’;'" "“;\"" "”;\"" "—;--" "–;-")
  list(GET pair 0 typographic)
  list(GET pair 1 ascii)
  string(REPLACE "${typographic}" "${ascii}" page "${page}")
endforeach()
file(WRITE ${staging}/wavwrap.txt "${page}")
file(REMOVE ${ZIP})
run(${CMAKE_COMMAND} -E tar cf ${ZIP} --format=zip wavwrap WORKING_DIRECTORY ${BUILD}/zip)
file(SIZE ${ZIP} zip_size)
file(SIZE ${staging}/wavwrap.exe exe_size)
message(STATUS "${ZIP}: ${zip_size} bytes (wavwrap.exe ${exe_size} bytes)")
