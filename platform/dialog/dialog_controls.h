// The controls of a dialog template as Qt widgets (dialog_controls.cpp), for dialog.cpp.
#pragma once

#include "dialog_objects.h"

class QDialog;
class QRect;
class QWidget;

// Creates the widget for one template item as a child of the dialog, placed in pixels.
QWidget* CreateControlWidget(ControlState& control, QDialog* dialog, const QRect& rect);
// Whether the template item is a kind this manager can realise.
bool IsSupportedItem(const DialogItemResource& item);
