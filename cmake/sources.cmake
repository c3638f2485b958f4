# The source files of the system's own code, one list for the Linux and the
# Windows build: SYSTEM_SOURCES (every room but the entry point, which the
# executable takes) and TEXT_SOURCES (outside text for log lines, which the
# Linux platform layer uses too).
file(GLOB SYSTEM_SOURCES CONFIGURE_DEPENDS
  src/app/*.cpp src/link/*.cpp src/capture/*.cpp src/convert/*.cpp src/encode/*.cpp src/stream/*.cpp src/web/*.cpp
  src/input/*.cpp)
list(FILTER SYSTEM_SOURCES EXCLUDE REGEX ".*/src/app/main\\.cpp$")
file(GLOB TEXT_SOURCES CONFIGURE_DEPENDS src/text/*.cpp)

# The tablet's page, made into a source file at build time (see
# cmake/embed_page.cmake) and compiled with the system's code.
set(PAGE_SOURCE ${CMAKE_BINARY_DIR}/web/page_data.cpp)
add_custom_command(
  OUTPUT ${PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DPAGE=${CMAKE_SOURCE_DIR}/src/web/page.html -DOUTPUT=${PAGE_SOURCE}
          -P ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
  DEPENDS ${CMAKE_SOURCE_DIR}/src/web/page.html ${CMAKE_SOURCE_DIR}/cmake/embed_page.cmake
  COMMENT "Embedding the tablet's page")
list(APPEND SYSTEM_SOURCES ${PAGE_SOURCE})
