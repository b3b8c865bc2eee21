# Run by cpack on the staged tree before it packs it: the logrotate file goes into the
# package's /etc, where only the package may put it.
file(MAKE_DIRECTORY ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/etc/logrotate.d)
file(COPY_FILE ${CPACK_BRINDLEX_LOGROTATE}
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/etc/logrotate.d/brindlex)
file(CHMOD ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/etc/logrotate.d/brindlex
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
