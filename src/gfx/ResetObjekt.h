#pragma once
// The interface of every holder of device resources that a device reset destroys. Holders
// register with D3D::addResetObjekt when created and leave with D3D::removeResetObjekt when
// destroyed; D3D::resetDevice calls them, the most recently registered first.
class ResetObjekt {
public:
    virtual ~ResetObjekt() = default;
    /// Recreates the resources; after the device was reset.
    virtual void onReset() = 0;
    /// Releases the resources; before the device is reset.
    virtual void onLostDevice() = 0;
};
