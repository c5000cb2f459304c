// Everything of the classic API the host offers.
#pragma once

#include <maxon/maxon.h>

#include <cinema/basecontainer.h>
#include <cinema/basedraw.h>
#include <cinema/baselist.h>
#include <cinema/bitmap.h>
#include <cinema/clipmap.h>
#include <cinema/customgui.h>
#include <cinema/description.h>
#include <cinema/dialogs.h>
#include <cinema/documentio.h>
#include <cinema/execution.h>
#include <cinema/files.h>
#include <cinema/filename.h>
#include <cinema/gedata.h>
#include <cinema/gedialog.h>
#include <cinema/general.h>
#include <cinema/gradient.h>
#include <cinema/main.h>
#include <cinema/objects.h>
#include <cinema/plugins.h>
#include <cinema/polygon.h>
#include <cinema/raycollider.h>
#include <cinema/render.h>
#include <cinema/rotation.h>
#include <cinema/scene.h>
#include <cinema/treeview.h>
#include <cinema/types.h>
#include <cinema/userarea.h>
