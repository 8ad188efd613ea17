# The viewer pane: geometry, edits and decoding ahead (core); the pane itself (widgets), its
# definitions split by area.
target_sources(tovimera_core PRIVATE
    viewergeometry.cpp viewergeometry.h
    imageedit.cpp imageedit.h
    imageprefetch.cpp imageprefetch.h
)
if(NOT TOVIMERA_CORE_ONLY)
    target_sources(tovimera_ui PRIVATE
        player.h
        player.cpp
        player_image.cpp
        player_image_edit.cpp
        player_save.cpp
        player_keyframes.cpp
        player_video.cpp
    )
endif()
