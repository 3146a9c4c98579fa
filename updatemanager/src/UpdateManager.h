#pragma once
// The update application's engine: one product model per SKU, their statuses and events.

#include "Events.h"
#include "ProductModel.h"
#include "scanner/Scanner.h"

#include <boost/filesystem/path.hpp>

#include <map>
#include <set>
#include <string>

namespace UpdateManager
{
class UpdateManager : public EventSource<ProductListChangedEvent>,
                      public EventSource<ProductChangedEvent>,
                      public EventSource<DownloadProgressEvent>
{
public:
    using Descriptions = std::map<std::string, ProductDescription>;

    UpdateManager(const std::string& scannerDefinitionPath, const std::string& host);
    ~UpdateManager() override;
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    using EventSource<ProductListChangedEvent>::AddListener;
    using EventSource<ProductChangedEvent>::AddListener;
    using EventSource<DownloadProgressEvent>::AddListener;
    using EventSource<ProductListChangedEvent>::RemoveListener;
    using EventSource<ProductChangedEvent>::RemoveListener;
    using EventSource<DownloadProgressEvent>::RemoveListener;

    void SetAdditionalProducts(const std::set<std::string>& skus) { mAdditionalProducts = skus; }
    void SetOnlineMode(bool online) { mOnlineMode = online; }

    void Create();
    void Create(const std::string& sku, const std::string& localVersion);
    void Update();
    void Update(const std::string& sku);
    void Update(Descriptions descriptions);
    Descriptions ProcessProductInfo(const std::map<std::string, std::string>& localVersions);

    // Where the installer of this URL is stored: a safe name in the downloads folder.
    boost::filesystem::path GetOutputFileFromUrl(const std::string& url, const std::string& sku) const;
    void LogData() const;

    const ProductModel& GetProduct(const std::string& sku) const { return mProducts.at(sku); }
    const ProductModel& Product(int index) const;
    int Count() const { return static_cast<int>(mProducts.size()); }
    const std::map<std::string, ProductModel>& Products() const { return mProducts; }

    // The status machine.
    void ProcessState();
    void ProcessCompletedInstallers();
    bool LaunchDownload(const std::string& sku, bool force);
    void LaunchDownload();
    bool CancelDownload(const std::string& sku);
    bool StopDownload(const std::string& sku, bool wait);
    bool IsDownloading(const std::string& sku) const;
    bool LaunchInstall(const std::string& sku, bool silent);
    // True from the queueing of the product's installer until ProcessCompletedInstallers has
    // taken it back, even once its status shows the outcome: until then the product can be
    // neither refreshed nor installed again.
    bool IsInstalling(const std::string& sku) const;

private:
    void ApplyOsSupport(ProductModel& model);
    // True while the install thread holds the model's installer (queued, running or done
    // but not yet handed back): the model must then stay where it is, untouched.
    bool IsInstalling(const ProductModel& model) const { return mInstalling.count(&model.mInstaller) != 0; }
    void StartDownload(ProductModel& model);

    Scanner mScanner;
    std::string mHost;
    std::map<std::string, ProductModel> mProducts;
    std::set<const Installer*> mInstalling;
    std::set<std::string> mAdditionalProducts;
    bool mOnlineMode = true;
};
}  // namespace UpdateManager
