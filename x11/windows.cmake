# The Linux program's windows: the report box (the message box behind every report) and the
# full-screen preview, with the monitor lookup they share. Xft draws the box's text with a font
# fontconfig picks; RandR tells the monitors.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GLIMVAR_X11_WINDOWS_LIBS REQUIRED IMPORTED_TARGET x11 xft xrandr fontconfig)

add_library(glimvar_x11_windows STATIC
  ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pointer_monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/report_window.cpp
)
target_include_directories(glimvar_x11_windows PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(glimvar_x11_windows PUBLIC glimvar_platform PkgConfig::GLIMVAR_X11_WINDOWS_LIBS)
