// The module's one export: the table of its dialogs.
#include <QApplication>
#include <QStyle>

#include <functional>

#include "driver/setup/UiModuleTable.h"
#include "driver/setup/ui/AboutControllerMORVANEX.h"
#include "driver/setup/ui/CocoaAlertMORVANEX.h"
#include "driver/setup/ui/CocoaLoginMORVANEX.h"
#include "driver/setup/ui/CurlTransport.h"
#include "driver/setup/ui/GuiThread.h"
#include "driver/setup/ui/SetupControllerMORVANEX.h"

namespace {

// No exception crosses back into the driver: a dialog that throws counts
// as not shown.
int guardedDialog(const MorvanexUiHost* host, const std::function<int()>& dialog) {
    // GuiThread::run may create the application, hand the dialog to another thread and wait, so
    // its exceptions are caught here as well as the dialog's own.
    try {
        return GuiThread::run(host, dialog);
    } catch (...) {
        logToHost(host, "Dialog failed");
        return MORVANEX_UI_NOT_SHOWN;
    }
}

// A dialog over a table the driver lent: shown only when the table is whole.
int dialogOver(const MorvanexUiHost* host, bool whole, const char* refusal,
               const std::function<int()>& dialog) {
    // The refusal text is logged as given and the dialog is never constructed.
    if (!whole) {
        logToHost(host, refusal);
        return MORVANEX_UI_NOT_SHOWN;
    }
    return guardedDialog(host, dialog);
}

// Writes at most size-1 bytes plus a NUL; a null or zero-sized field is left untouched.
void copyField(const QString& text, char* out, size_t size) {
    if (out == nullptr || size == 0) {
        return;
    }
    QByteArray bytes = text.toUtf8();
    // Cut at a character boundary so that the field stays valid UTF-8.
    qsizetype n = std::min<qsizetype>(bytes.size(), static_cast<qsizetype>(size) - 1);
    // Steps back over UTF-8 continuation bytes (10xxxxxx): "aé" (61 C3 A9) into a 3-byte field
    // gives n = 2, and byte A9 pulls n back to 1, so the field holds "a".
    while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) {
        --n;
    }
    std::memcpy(out, bytes.constData(), static_cast<size_t>(n));
    out[n] = '\0';
    // Wipes this temporary UTF-8 copy, which for the login panel holds the password.
    bytes.fill('\0');
}

int alert(const MorvanexUiHost* host, const char* title, const char* message,
          const char* secondButton) {
    // The pointers are captured by value; the strings they point to must outlive the dialog, which
    // run waits for before returning.
    return guardedDialog(host, [=] {
        CocoaAlertMORVANEX panel(host);
        if (!panel.loaded()) {
            return MORVANEX_UI_NOT_SHOWN;
        }
        panel.setTitle(QString::fromUtf8(title != nullptr ? title : ""));
        panel.setSecondaryMsg(QString::fromUtf8(message != nullptr ? message : ""));
        // A null or empty label leaves the panel with its single default button.
        if (secondButton != nullptr && secondButton[0] != '\0') {
            panel.setSecondaryButton(QString::fromUtf8(secondButton));
        }
        panel.setImage(
            QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(64));
        // The panel's result is returned to the driver as is.
        return panel.beginModalForLoginWindow();
    });
}

int about(const MorvanexUiHost* host, const MorvanexAboutModel* model) {
    return dialogOver(host, MORVANEX_UI_COVERS(MorvanexAboutModel, model, context),
                      "About window not shown: the driver's model is missing or too old", [=] {
                          AboutControllerMORVANEX controller(host, model);
                          return controller.beginModalForAboutWindow();
                      });
}

// Returns 0 when cancelled, with the driver's fields unchanged, and 1 when accepted, with the user
// ID and password written back.
int login(const MorvanexUiHost* host, MorvanexLoginFields* fields) {
    return dialogOver(
        host, MORVANEX_UI_COVERS(MorvanexLoginFields, fields, keychain),
        "Login panel not shown: the driver's fields are missing or too old", [=] {
            CocoaLoginMORVANEX panel(host);
            if (!panel.loaded()) {
                return MORVANEX_UI_NOT_SHOWN;
            }
            panel.setDSN(QString::fromUtf8(fields->dsn != nullptr ? fields->dsn : ""));
            // userId and password are read without a null check; the coverage test above only
            // confirms that the table reaches keychain.
            panel.setUserID(QString::fromUtf8(fields->userId));
            panel.setPassword(QString::fromUtf8(fields->password));
            panel.showKeychain(fields->offerKeychain != 0);
            panel.setKeychain(fields->offerKeychain != 0 && fields->keychain != 0);
            panel.beginModalForLoginWindow();
            if (!panel.getIsAccepted()) {
                return 0;
            }
            copyField(panel.getUserID(), fields->userId, fields->userIdSize);
            copyField(panel.getPassword(), fields->password, fields->passwordSize);
            // The keychain choice is stored only when the driver offered it; otherwise it is
            // forced to 0 whatever the panel reports.
            fields->keychain = fields->offerKeychain != 0 && panel.getKeychain() ? 1 : 0;
            return 1;
        });
}

// Uses HAS on checkUpdates rather than COVERS, so the model must also provide that entry, not
// merely be long enough to reach it.
int wizard(const MorvanexUiHost* host, const MorvanexWizardModel* model) {
    return dialogOver(host, MORVANEX_UI_HAS(MorvanexWizardModel, model, checkUpdates),
                      "DSN wizard not shown: the driver's model is too old", [=] {
                          SetupControllerMORVANEX controller(host, model);
                          return controller.runModal();
                      });
}

// Runs on the caller's thread without GuiThread, since no window is involved; any exception
// becomes the failure code 1.
int httpPost(const MorvanexUiHost* host, const MorvanexHttpRequest* request,
             MorvanexHttpReply* reply) {
    try {
        return CurlTransport::post(request, reply, GuiThread::keepsRootRules(host));
    } catch (...) {
        return 1;
    }
}

// size lets the driver tell how many entries this module provides.
const MorvanexUiTable kTable = {
    .abiVersion = MORVANEX_UI_ABI_VERSION,
    .size = sizeof(MorvanexUiTable),
    .alert = &alert,
    .about = &about,
    .login = &login,
    .httpPost = &httpPost,
    .freeReply = &CurlTransport::freeReply,
    .wizard = &wizard,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const MorvanexUiTable* morvanex_ui_table(
    uint32_t abiVersion) {
    // A driver built for a different ABI gets null and none of the entries.
    return abiVersion == MORVANEX_UI_ABI_VERSION ? &kTable : nullptr;
}
