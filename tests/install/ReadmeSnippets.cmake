# Run by CTest with cmake -P: README.md shows each file of examples/snippets/
# verbatim, so the code a reader copies is the code the install test builds.
file(READ ${SOURCE_DIR}/README.md readme)
file(GLOB snippets ${SOURCE_DIR}/examples/snippets/*.cpp)
foreach(snippet ${snippets})
  file(READ ${snippet} text)
  string(FIND "${readme}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README.md does not show ${snippet} as it is")
  endif()
endforeach()
