#include "ui/qt_download_dialogs.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QProgressDialog>
#include <QStandardPaths>
#include <algorithm>
#include <climits>

#include "ui/title_bar.hpp"
#include "ui/ui_parts.hpp"

namespace korvex {

namespace {

class QtProgressBox final : public ProgressBox {
public:
    QtProgressBox(QWidget* parent, const Text& fileName, std::function<void()> cancel)
        : fileName_(FromEngine(fileName)), dialog_(new QProgressDialog(parent)) {
        dialog_->setObjectName(QStringLiteral("voortgangUpdate"));
        dialog_->setWindowTitle(QStringLiteral("Korvex Update"));
        dialog_->setCancelButtonText(QStringLiteral("Annuleren"));
        dialog_->setWindowModality(Qt::NonModal);
        dialog_->setAutoClose(false);
        dialog_->setAutoReset(false);
        dialog_->setMinimumDuration(0);
        dialog_->setMinimumWidth(std::max(360, TitleBarWidth(dialog_->windowTitle())));
        // The connection holds cancel, so that it may destroy this box.
        QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, [cancel = std::move(cancel)] { cancel(); });
        Show(0, -1);
        dialog_->show();
    }

    ~QtProgressBox() override {
        if (dialog_ == nullptr) return;
        dialog_->disconnect();
        dialog_->hide();
        dialog_->deleteLater();  // this may run inside one of its signals
    }

    QtProgressBox(const QtProgressBox&) = delete;
    QtProgressBox& operator=(const QtProgressBox&) = delete;

    void Show(std::int64_t received, std::int64_t total) override {
        if (dialog_ == nullptr) return;
        QString bytes = QString::number(received);
        if (total > 0) {
            bytes += QStringLiteral(" van ") + QString::number(total);
            // A range beyond int is shown in thousandths.
            const bool scaled = total > INT_MAX;
            dialog_->setRange(0, scaled ? 1000 : static_cast<int>(total));
            const std::int64_t shown = std::min(received, total);
            dialog_->setValue(static_cast<int>(scaled ? shown * 1000 / total : shown));
        } else {
            dialog_->setRange(0, 0);  // busy, without an end
        }
        dialog_->setLabelText(fileName_ + QStringLiteral(" ophalen\n") + bytes + QStringLiteral(" bytes"));
    }

private:
    const QString fileName_;
    QPointer<QProgressDialog> dialog_;
};

}  // namespace

std::optional<std::filesystem::path> QtDownloadDialogs::AskSavePath(const Text& fileName) {
    if (!nextPaths_.empty()) {
        auto path = std::move(nextPaths_.front());
        nextPaths_.pop_front();
        suggested_.push_back(fileName);
        return path;
    }
    QString directory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (directory.isEmpty()) directory = QDir::homePath();
    const QString chosen = QFileDialog::getSaveFileName(window_.data(), QStringLiteral("Update opslaan als"),
                                                        QDir(directory).filePath(FromEngine(fileName)));
    if (chosen.isEmpty()) return std::nullopt;
    return std::filesystem::path(QFile::encodeName(chosen).toStdString());
}

std::unique_ptr<ProgressBox> QtDownloadDialogs::OpenProgress(const Text& fileName, std::function<void()> cancel) {
    return std::make_unique<QtProgressBox>(window_.data(), fileName, std::move(cancel));
}

}  // namespace korvex
