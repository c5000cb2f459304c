bw_add_fuzz_target(update_reply LIBS kestrune)
