#pragma once

#include <QPointer>

#include <qcoro/qcorotask.h>

class AppViewModel;

namespace ScreenReload {

// The Reload of a screen over the model: the model's load(), while the model is there.
// The task holds nothing of the screen, which may be gone before the load ends.
QCoro::Task<> loadModel(QPointer<AppViewModel> model);

} // namespace ScreenReload
