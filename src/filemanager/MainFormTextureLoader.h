#pragma once

#include "filemanager/myBMPTexture.h"
#include "icons3d/An8TextureLoader.h"
#include "platform/ui/OffThreadJob.h"

#include <map>
#include <memory>

class TMainForm;

// Model textures through the main window's picture loading: each picture is read off the
// window's thread (models are read while a panel paints) under a name the model gets at once,
// uploaded once in the shared context when it is there and its pixel record freed; until
// then, and for good when it cannot be read (reported), the name holds no picture and the
// model shows its own colours.
class MainFormTextureLoader final : public An8TextureLoader {
public:
    explicit MainFormTextureLoader(TMainForm& form) : form_(form) {}
    // 0 for a missing file, silently.
    uint32_t LoadTexture(const std::string& path) override;
    void DeleteTexture(uint32_t id) override;
    // Whether any picture is still being read.
    bool Loading() const;

private:
    using Load = platform::OffThreadJob<std::unique_ptr<myBMPTexture>>;

    TMainForm& form_;
    std::map<uint32_t, std::unique_ptr<Load>> loads_;
};
