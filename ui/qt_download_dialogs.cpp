#include "ui/qt_download_dialogs.hpp"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QStandardPaths>
#include <algorithm>
#include <climits>

#include "online/download_address.hpp"
#include "ui/qt_dialogs.hpp"
#include "ui/title_bar.hpp"
#include "ui/ui_parts.hpp"

namespace korvex {

namespace {

const QString kSaveTitle = QStringLiteral("Update opslaan als");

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
        // The name comes from the web: shown as it is, never read as markup.
        auto* label = new QLabel;
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        dialog_->setLabel(label);
        // The connection holds cancel, so that it may destroy this box.
        QObject::connect(dialog_, &QProgressDialog::canceled, dialog_, [cancel = std::move(cancel)] { cancel(); });
        show(0, -1);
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

    void show(std::int64_t received, std::int64_t total) override {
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

// A name from the web as the save dialog suggests it: a name in the
// download directory and nothing else. To the dialog a slash, a "~" in
// front (a home directory) or a name of dots only would name another
// directory.
QString SuggestedName(const Text& fileName) {
    QString name = FromEngine(fileName);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name.startsWith(QLatin1Char('~'))) name[0] = QLatin1Char('_');
    if (name.count(QLatin1Char('.')) == name.size()) name = FromEngine(kDownloadFallbackName);
    return name;
}

// Whether the user lets the download replace the file at path; asked in a
// box of our own that shows the name as plain text (the save dialog's own
// question would read a name of markup as markup).
bool MayReplace(QWidget* parent, const QString& path) {
    const QString question = QFileInfo(path).fileName() + QStringLiteral(" bestaat al.\nWil je het vervangen?");
    return ShowBox(parent, question, Buttons::YesNo, kSaveTitle) == Answer::Yes;
}

}  // namespace

std::optional<std::filesystem::path> QtDownloadDialogs::askSavePath(const Text& fileName) {
    if (!nextPaths_.empty()) {
        auto path = std::move(nextPaths_.front());
        nextPaths_.pop_front();
        suggested_.push_back(fileName);
        return path;
    }
    QString directory = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (directory.isEmpty()) directory = QDir::homePath();
    QFileDialog dialog(window_.data(), kSaveTitle, directory);
    dialog.setObjectName(QStringLiteral("opslaanUpdate"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // asked by MayReplace
    dialog.selectFile(SuggestedName(fileName));
    // A No to replacing a file leaves the dialog open, as the dialog's own
    // question does.
    while (dialog.exec() == QDialog::Accepted) {
        const QString chosen = dialog.selectedFiles().value(0);
        if (chosen.isEmpty()) return std::nullopt;
        if (!QFileInfo::exists(chosen) || MayReplace(window_.data(), chosen)) {
            return std::filesystem::path(QFile::encodeName(chosen).toStdString());
        }
    }
    return std::nullopt;
}

std::unique_ptr<ProgressBox> QtDownloadDialogs::openProgress(const Text& fileName, std::function<void()> cancel) {
    return std::make_unique<QtProgressBox>(window_.data(), fileName, std::move(cancel));
}

}  // namespace korvex
