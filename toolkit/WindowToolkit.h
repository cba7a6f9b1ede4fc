#pragma once

// The window toolkit: forms, controls, the tree and the list, pictures, the
// desktop's dialogs and the event loop, all in twips and UTF-8 texts, with
// Qt kept out of sight.
#include "common/PlatformError.h"
#include "toolkit/Button.h"
#include "toolkit/CheckBox.h"
#include "toolkit/Colours.h"
#include "toolkit/Control.h"
#include "toolkit/Desktop.h"
#include "toolkit/EventLoop.h"
#include "toolkit/Font.h"
#include "toolkit/Form.h"
#include "toolkit/Frame.h"
#include "toolkit/Image.h"
#include "toolkit/Label.h"
#include "toolkit/Line.h"
#include "toolkit/ListView.h"
#include "toolkit/longtext/LongTextBox.h"
#include "toolkit/Picture.h"
#include "toolkit/ProgramIcon.h"
#include "toolkit/ScrollBar.h"
#include "toolkit/Shape.h"
#include "toolkit/TextBox.h"
#include "toolkit/Timer.h"
#include "toolkit/TreeView.h"
#include "toolkit/Twips.h"
