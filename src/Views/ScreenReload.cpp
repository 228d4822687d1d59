/*
 * Awaits the model's load; without a model it does nothing.
 */
#include "ScreenReload.h"

#include "ViewModels/AppViewModel.h"

QCoro::Task<> ScreenReload::loadModel(QPointer<AppViewModel> model)
{
    if (model)
        co_await model->load();
}
