# A scene file opened with the plug-in registered, evaluated and drawn: the projectors'
# stored parameters and node data and the scene hook's data, read through the host's
# loader. Projectors build from the development catalogue.
bw_add_fuzz_target(plugin_scene LIBS bw_core bwhost_testing bw_devdb DEPENDS devdb)
