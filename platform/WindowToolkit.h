#pragma once

// The window toolkit: forms, controls, the tree and the list, pictures, the
// desktop's dialogs and the event loop, all in twips and UTF-8 texts, with
// Qt kept out of sight.
#include "Button.h"
#include "CheckBox.h"
#include "Colours.h"
#include "Control.h"
#include "Desktop.h"
#include "EventLoop.h"
#include "Font.h"
#include "Form.h"
#include "Frame.h"
#include "Image.h"
#include "Label.h"
#include "Line.h"
#include "ListView.h"
#include "Picture.h"
#include "PlatformError.h"
#include "ProgramIcon.h"
#include "ScrollBar.h"
#include "Shape.h"
#include "TextBox.h"
#include "Timer.h"
#include "TreeView.h"
#include "Twips.h"
