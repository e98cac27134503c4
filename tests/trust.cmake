# Where the trust anchors come from: CA directories with and without hash links, the
# bundle, SSL_CERT_DIR and SSL_CERT_FILE. Unlike the other TLS tests these set the
# trust environment themselves, one row per process, in folders of their own.
add_executable(TrustStoreTest ${CMAKE_CURRENT_SOURCE_DIR}/TrustStoreTest.cpp)
target_link_libraries(TrustStoreTest PRIVATE korvanta_token korvanta_token_internals korvanta_test_tls_peer korvanta_test_keys GTest::gtest_main)
gtest_discover_tests(TrustStoreTest DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
