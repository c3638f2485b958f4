# The source files of the system's own code, one list for the Linux and the
# Windows build: SYSTEM_SOURCES (every room but the entry point, which the
# executable takes) and TEXT_SOURCES (outside text for log lines, which the
# Linux platform layer uses too).
file(GLOB SYSTEM_SOURCES CONFIGURE_DEPENDS
  src/app/*.cpp src/link/*.cpp src/capture/*.cpp src/convert/*.cpp src/encode/*.cpp src/stream/*.cpp)
list(FILTER SYSTEM_SOURCES EXCLUDE REGEX ".*/src/app/main\\.cpp$")
file(GLOB TEXT_SOURCES CONFIGURE_DEPENDS src/text/*.cpp)
