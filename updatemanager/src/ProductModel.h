#pragma once
// One product: its description, its installer and its background downloader.

#include "resources/DownloaderBackgrounder.h"
#include "resources/Installer.h"
#include "resources/ProductDescription.h"

#include <memory>

namespace UpdateManager
{
struct ProductModel : ProductDescription
{
    // Copies the description; the downloader's worker thread starts at once.
    explicit ProductModel(const ProductDescription& description)
        : ProductDescription(description), mDownloader(std::make_shared<DownloaderBackgrounder>(description.mName))
    {
    }

    // Copies share the downloader; the last copy destroys it.
    Installer mInstaller;
    std::shared_ptr<DownloaderBackgrounder> mDownloader;
};
}  // namespace UpdateManager
