# Strips a program into OUT and fails when the stripped copy is over the size ceiling of what we
# ship. Used by the Windows tree's tests and by scripts/package:
#   cmake -DEXE=<Tavoro.exe> -DOUT=<stripped copy> -DSTRIP=<strip tool> -P CheckProgramSize.cmake
set(CEILING 614400) # 600 KB for the stripped x64 Tavoro.exe
foreach(var EXE OUT STRIP)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "CheckProgramSize.cmake: pass -D${var}=...")
  endif()
endforeach()
execute_process(COMMAND ${STRIP} -o ${OUT} ${EXE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${STRIP} could not strip ${EXE} (${rc})")
endif()
file(SIZE ${OUT} size)
math(EXPR kb "${size} / 1024")
message("stripped ${EXE}: ${size} bytes (${kb} KB), ceiling ${CEILING} bytes")
if(size GREATER CEILING)
  math(EXPR over "${size} - ${CEILING}")
  message(FATAL_ERROR "the stripped program is over the ceiling by ${over} bytes")
endif()
