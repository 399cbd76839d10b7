// Built only by the layering test, which expects this to fail: the model part has no widgets.
#include <QWidget>

int WidgetProbe() { return sizeof(QWidget); }
