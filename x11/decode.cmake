# The PNG decoder and encoder of the Linux program: chunks and rows of their own, libdeflate for the zlib streams
# and the CRCs.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LIBDEFLATE REQUIRED IMPORTED_TARGET libdeflate)

add_library(glimvar_x11_decode STATIC
  ${CMAKE_CURRENT_LIST_DIR}/decode_png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/encode_png.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_chunks.cpp
  ${CMAKE_CURRENT_LIST_DIR}/png_rows.cpp
)
target_include_directories(glimvar_x11_decode PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(glimvar_x11_decode PUBLIC glimvar_image PRIVATE PkgConfig::LIBDEFLATE)
