#pragma once
// For bench/app: with HOURGLIDE_BENCH_LOGIN=ID:PASSWORD in the environment the
// program prints "login-dialog <resident kB>" when its login dialog is up,
// logs in with that ID and password, prints "logged-in <resident kB>" and
// quits. Without the variable nothing happens.
namespace hourglide {

class TfrmTimeSheet;

void AttachBenchHook(TfrmTimeSheet& form);

}  // namespace hourglide
