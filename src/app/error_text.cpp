/*
 * Maps the error_code of a failed operation to a short German reason for the lister's messages.
 */
#include "app/error_text.h"

#include "platform/error.h"

namespace kx {

std::string ErrorReason(std::error_code ec) {
  // A system's own number is read through its portable condition, never taken as an errno.
  const std::error_condition reason = ec.default_error_condition();
  // Only generic conditions are matched by errc value; a code whose condition belongs to another
  // category falls through to the checks below.
  if (reason.category() == std::generic_category()) {
    switch (static_cast<std::errc>(reason.value())) {
      case std::errc::no_space_on_device: return "Kein Speicherplatz auf dem Datentraeger";
      case std::errc::no_such_file_or_directory: return "Verzeichnis existiert nicht";
      case std::errc::not_a_directory: return "Pfad ist kein Verzeichnis";
      // Both permission failures read the same to the user.
      case std::errc::permission_denied:
      case std::errc::operation_not_permitted: return "Zugriff verweigert";
      case std::errc::is_a_directory: return "Ziel ist ein Verzeichnis";
      case std::errc::read_only_file_system: return "Dateisystem ist schreibgeschuetzt";
      case std::errc::filename_too_long: return "Dateiname zu lang";
      case std::errc::io_error: return "Ein-/Ausgabefehler";
      case std::errc::broken_pipe: return "Leitung geschlossen";
      case std::errc::bad_file_descriptor: return "Datei nicht geoeffnet";
      case std::errc::file_too_large: return "Datei zu gross";
      default: break;
    }
  }
  // Checked only when no portable reason matched, by comparing against the platform's own error
  // enum.
  if (ec == platform::Error::QuotaExceeded) return "Speicherkontingent erschoepft";
  // Anything else shows the code's own value, not its condition's: a code of value 1234 that
  // matched nothing above gives "Systemfehler 1234".
  return "Systemfehler " + std::to_string(ec.value());
}

}  // namespace kx
