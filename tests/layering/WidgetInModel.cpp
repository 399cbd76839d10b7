// Built only by the layering tests, which expect this to fail: the model parts (the platform's, the
// spreadsheet's book and formats) have no widgets.
#include <QWidget>

int WidgetProbe() { return sizeof(QWidget); }
