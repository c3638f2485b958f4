# The Windows build: the system's own code against the system's headers and
# import libraries (mingw-w64), with none of our Linux layer and no
# pkg-config libraries. The result is one 64-bit vym-sender.exe that needs
# only Windows' own DLLs: the C++ run time and the threads library are
# linked in statically.
add_compile_definitions(_WIN32_WINNT=0x0A00 WINVER=0x0A00)
add_link_options(-static)

include(cmake/sources.cmake)
add_library(vym_system STATIC ${SYSTEM_SOURCES} ${TEXT_SOURCES})
target_include_directories(vym_system PUBLIC src)
# Direct3D 11, DXGI and their interface IDs; Media Foundation's GUIDs (its
# functions are looked up at run time: src/app/mf_library.h); COM and
# VARIANT; Winsock; the IP Helper; the multimedia timer; the pointer and GDI
# calls; the wide command line's split into arguments; SHA-1 and base64
# for the WebSocket handshake.
target_link_libraries(vym_system PUBLIC
  d3d11 dxgi dxguid mfuuid strmiids ole32 oleaut32 ws2_32 iphlpapi winmm user32 gdi32 shell32 bcrypt crypt32)

# The manifest goes in as a resource: windres is the cross compiler's.
enable_language(RC)
add_executable(vym-sender src/app/main.cpp src/app/windows/vym-sender.rc)
target_link_libraries(vym-sender PRIVATE vym_system)

# Unit tests that need none of our layer's test hooks, and the contract test
# that runs the same checks against our layer on Linux. GoogleTest is built
# from the sources Debian ships with libgtest-dev; without them the
# executable is built alone.
set(VYM_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources to build the Windows tests with")
if(EXISTS ${VYM_GTEST_SOURCE}/CMakeLists.txt)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(${VYM_GTEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  add_executable(vym_windows_tests
    tests/options_test.cpp
    tests/letterbox_test.cpp
    tests/link_picture_unit_test.cpp
    tests/stream_pacing_test.cpp
    tests/stream_adaptation_test.cpp
    tests/nvenc_layout_test.cpp
    tests/platform_contract_test.cpp
    tests/link_listener_reuse_test.cpp
    tests/nvenc_driver_windows_test.cpp
    tests/command_line_windows_test.cpp
    tests/stop_request_windows_test.cpp
    tests/web_door_windows_test.cpp
    tests/input_windows_test.cpp
    tests/input_message_test.cpp
    tests/input_gestures_test.cpp
    tests/input_mapping_test.cpp)
  target_link_libraries(vym_windows_tests PRIVATE vym_system gtest_main)
  # The NVIDIA driver module of the NVENC tests, beside the test program.
  add_library(nvenc_stub SHARED tests/nvenc_stub/nvenc_stub.cpp)
  target_include_directories(nvenc_stub PRIVATE src)
  set_target_properties(nvenc_stub PROPERTIES OUTPUT_NAME nvEncodeAPI64 PREFIX ""
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  add_dependencies(vym_windows_tests nvenc_stub)
  enable_testing()
  add_test(NAME windows_tests COMMAND vym_windows_tests)
else()
  message(STATUS "no GoogleTest sources at ${VYM_GTEST_SOURCE}: building the program only")
endif()
