#include "framework/core/BasePageState.h"

BasePageState::BasePageState(QObject *parent)
    : QObject(parent)
{
}

BasePageState::~BasePageState() = default;

void BasePageState::initState()
{
}

void BasePageState::dispose()
{
    _disposed = true;
}

void BasePageState::setOverlayLayer(QQuickItem *layer)
{
    if (_overlayLayer == layer)
        return;
    _overlayLayer = layer;
    emit overlayLayerChanged();
}
