cmake_minimum_required(VERSION 3.20)
# cmake -DSRC=<the src folder> -DWORK=<scratch folder> -P CheckLayersSelfTest.cmake
#
# The layer check must catch what it is there for: copies of the sources, each with one include
# planted where it points up or into app, must each fail it, naming the file and the include.
set(check ${CMAKE_CURRENT_LIST_DIR}/CheckLayers.cmake)
set(cases
  "tray/TrayIcon.cpp|app/QuillamApp.h"
  "fw/Wnd.cpp|platform/ModulePath.h"
  "browser/Explorer1.cpp|mainwnd/QuillamDlg.h"
  "core/Region.cpp|fw/Wnd.h"
  "skin/SkinGdi.h|controls/SkinButton.h"
  "mainwnd/QuillamDlg.cpp|<app/QuillamApp.h>")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 file)
  list(GET parts 1 include)
  file(REMOVE_RECURSE "${WORK}")
  file(COPY "${SRC}/" DESTINATION "${WORK}")
  if(include MATCHES "^<")
    set(line "#include ${include}")
    set(shown "${include}")
  else()
    set(line "#include \"${include}\"")
    set(shown "\"${include}\"")
  endif()
  file(APPEND "${WORK}/${file}" "\n${line}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${WORK} -P ${check}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(rc EQUAL 0)
    message(FATAL_ERROR "an include of ${include} planted in ${file} passed the layer check")
  endif()
  string(FIND "${out}" "src/${file}: #include ${shown}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "the layer check failed without naming ${file} and ${include}:\n${out}")
  endif()
endforeach()
# The untouched copy passes, so the failures above are the planted includes' doing.
file(REMOVE_RECURSE "${WORK}")
file(COPY "${SRC}/" DESTINATION "${WORK}")
execute_process(COMMAND ${CMAKE_COMMAND} -DSRC=${WORK} -P ${check} RESULT_VARIABLE rc ERROR_VARIABLE out)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the unchanged sources fail the layer check:\n${out}")
endif()
file(REMOVE_RECURSE "${WORK}")
