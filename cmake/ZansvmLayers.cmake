# Reads cmake/layers.txt and cmake/public-headers.txt (see their heads).
#   ZANSVM_LIBRARY_LAYERS   the library's folders, lowest layer first
#   ZANSVM_TOOL_ROOMS       the tool's rooms (tools/NAME), lowest first
#   ZANSVM_PUBLIC_HEADERS   the installed headers, relative to the source tree
#   zansvm_layer_deps(OUT FOLDER)   the library folders FOLDER may include, itself first
file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/layers.txt zansvm_layer_rows REGEX "^[a-z]")
set(ZANSVM_LIBRARY_LAYERS "")
set(ZANSVM_TOOL_ROOMS "")
foreach(row ${zansvm_layer_rows})
  string(REGEX REPLACE "[ \t]+" ";" fields "${row}")
  list(POP_FRONT fields kind folder)
  set(ZANSVM_LAYER_DEPS_${folder} ${fields})
  if(kind STREQUAL "library")
    list(APPEND ZANSVM_LIBRARY_LAYERS ${folder})
  elseif(kind STREQUAL "tool")
    string(REGEX REPLACE "^tools/" "" room "${folder}")
    list(APPEND ZANSVM_TOOL_ROOMS ${room})
  endif()
endforeach()

function(zansvm_layer_deps out folder)
  set(result ${folder})
  foreach(dep ${ZANSVM_LAYER_DEPS_${folder}})
    if(dep IN_LIST ZANSVM_LIBRARY_LAYERS)
      list(APPEND result ${dep})
    endif()
  endforeach()
  set(${out} ${result} PARENT_SCOPE)
endfunction()

file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/public-headers.txt ZANSVM_PUBLIC_HEADERS REGEX "^[A-Za-z]")
