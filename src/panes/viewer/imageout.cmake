# Taking the picture out of the pane: save filter, safe file replacement, wallpaper (core).
target_sources(tovimera_core PRIVATE
    filereplace.cpp filereplace.h
    savefilter.cpp savefilter.h
    wallpaper.cpp wallpaper.h)
