# The program's layers, lowest first, and the layers each one builds on directly. src/CMakeLists.txt
# links each layer's library to exactly these, and CheckLayers.cmake allows an #include only into
# a layer reached through them (or the file's own folder), so an include that points up fails the
# build. Nothing builds on app: it is the composition root.
set(TAVORO_LAYERS core fw platform skin controls browser tray mainwnd app)
set(TAVORO_LAYER_DEPS_core "")
set(TAVORO_LAYER_DEPS_fw core)
set(TAVORO_LAYER_DEPS_platform fw)
set(TAVORO_LAYER_DEPS_skin platform)
set(TAVORO_LAYER_DEPS_controls skin)
set(TAVORO_LAYER_DEPS_browser platform)
set(TAVORO_LAYER_DEPS_tray platform)
set(TAVORO_LAYER_DEPS_mainwnd controls browser tray)
set(TAVORO_LAYER_DEPS_app mainwnd)
# Headers of res/ (resource identifiers), for every layer above the portable core.
set(TAVORO_RESOURCE_HEADERS resource.h)

# Every layer `layer` may include: itself and all it builds on, directly or not.
function(tavoro_layer_reach layer out)
  set(reach ${layer})
  set(todo ${TAVORO_LAYER_DEPS_${layer}})
  while(todo)
    list(POP_FRONT todo next)
    if(NOT next IN_LIST reach)
      list(APPEND reach ${next})
      list(APPEND todo ${TAVORO_LAYER_DEPS_${next}})
    endif()
  endwhile()
  set(${out} ${reach} PARENT_SCOPE)
endfunction()
