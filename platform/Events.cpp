// Auto-reset events and the wait for any of them.
