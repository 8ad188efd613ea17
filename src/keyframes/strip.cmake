# The key-frame strip and what it asks of the other panes (widgets).
if(NOT TOVIMERA_CORE_ONLY)
    target_sources(tovimera_ui PRIVATE
        frameview.cpp frameview.h
        framelinks.cpp framelinks.h
        framecommands.cpp framecommands.h
    )
endif()
