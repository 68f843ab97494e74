# These tests drive the headless harnesses in build/bench: building one of them alone builds its harness.
add_dependencies(test_net_FtpAttack_nettest bench_ftpd)
add_dependencies(test_net_FtpQuietServer_nettest bench_ftpd)
add_dependencies(test_net_HttpCli_nettest bench_http)
add_dependencies(test_net_HttpCliReplies_nettest bench_http)
add_dependencies(test_net_HttpCliUrls_nettest bench_http)
