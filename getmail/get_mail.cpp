#include "getmail/get_mail.h"

namespace getmail {

void GetMailEntry(const Settings&, void (*)()) {}

}  // namespace getmail
