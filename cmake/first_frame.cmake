# The code a start runs until its first frame is a few hundred kilobytes
# spread over the whole program; the kernel maps the program in 64 KB runs
# around each page it touches, so a scattered start keeps most of the program
# resident and pays a fault per run. The list in first-frame.order (written by
# scripts/first-frame-order.sh) puts those functions side by side. A name no
# longer in the program is skipped, and a function not yet listed only sits
# where it would anyway.
set(ZELMORA_FIRST_FRAME_ORDER ${CMAKE_SOURCE_DIR}/cmake/first-frame.order)

function(zelmora_first_frame_order target)
  if(NOT ZELMORA_HAVE_LLD OR NOT EXISTS ${ZELMORA_FIRST_FRAME_ORDER})
    return()
  endif()
  target_link_options(${target} PRIVATE "LINKER:--symbol-ordering-file=${ZELMORA_FIRST_FRAME_ORDER}"
                      "LINKER:--no-warn-symbol-ordering")
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${ZELMORA_FIRST_FRAME_ORDER})
endfunction()
