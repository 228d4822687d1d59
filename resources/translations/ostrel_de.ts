<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>APIClientError</name>
    <message>
        <source>The Ostrel server returned status %1.</source>
        <extracomment>%1 is the HTTP status code, e.g. 503.</extracomment>
        <translation>Der Ostrel-Server hat den Status %1 gemeldet.</translation>
    </message>
    <message>
        <source>The Ostrel server address is invalid.</source>
        <translation>Die Adresse des Ostrel-Servers ist ungültig.</translation>
    </message>
    <message>
        <source>The Ostrel server returned an unreadable response.</source>
        <translation>Der Ostrel-Server hat eine unlesbare Antwort geliefert.</translation>
    </message>
</context>
<context>
    <name>AppSection</name>
    <message>
        <source>Files</source>
        <extracomment>A section: the user&apos;s files.</extracomment>
        <translation>Dateien</translation>
    </message>
    <message>
        <source>Shared</source>
        <extracomment>A section: the files shared with or by the user.</extracomment>
        <translation>Geteilt</translation>
    </message>
    <message>
        <source>Recent</source>
        <extracomment>A section: the files changed lately.</extracomment>
        <translation>Zuletzt</translation>
    </message>
    <message>
        <source>Storage</source>
        <extracomment>A section: the storage buckets.</extracomment>
        <translation>Speicher</translation>
    </message>
</context>
<context>
    <name>DashboardView</name>
    <message>
        <source>Dashboard</source>
        <translation>Übersicht</translation>
    </message>
</context>
<context>
    <name>FeedRow</name>
    <message>
        <source>unread</source>
        <extracomment>Read out after a feed row&apos;s texts when its item is marked unread.</extracomment>
        <translation>ungelesen</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Datei</translation>
    </message>
    <message>
        <source>New Window</source>
        <translation>Neues Fenster</translation>
    </message>
    <message>
        <source>Close Window</source>
        <translation>Fenster schließen</translation>
    </message>
    <message>
        <source>Quit</source>
        <translation>Beenden</translation>
    </message>
    <message>
        <source>Toolbar</source>
        <translation>Werkzeugleiste</translation>
    </message>
</context>
<context>
    <name>OfflineBanner</name>
    <message>
        <source>Offline — showing sample data. Start the backend to sync.</source>
        <translation>Offline – Beispieldaten werden angezeigt. Starten Sie das Backend zum Synchronisieren.</translation>
    </message>
</context>
<context>
    <name>QHttp</name>
    <message>
        <source>Connection closed</source>
        <translation>Verbindung beendet</translation>
    </message>
</context>
<context>
    <name>QNetworkReply</name>
    <message>
        <source>Operation canceled</source>
        <translation>Vorgang abgebrochen</translation>
    </message>
</context>
<context>
    <name>RefreshAction</name>
    <message>
        <source>Reloading…</source>
        <translation>Wird neu geladen…</translation>
    </message>
    <message>
        <source>Reload</source>
        <translation>Neu laden</translation>
    </message>
</context>
<context>
    <name>RootView</name>
    <message>
        <source>Sidebar</source>
        <translation>Seitenleiste</translation>
    </message>
    <message>
        <source>Dashboard</source>
        <translation>Übersicht</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
</context>
<context>
    <name>SectionView</name>
    <message>
        <source>No Buckets yet</source>
        <extracomment>An empty Storage section. English: &quot;No &quot; + the item noun + &quot;s yet&quot;.</extracomment>
        <translation>Noch keine Buckets</translation>
    </message>
    <message>
        <source>No Files yet</source>
        <extracomment>An empty Files, Shared or Recent section. English: &quot;No &quot; + the item noun + &quot;s yet&quot;.</extracomment>
        <translation>Noch keine Dateien</translation>
    </message>
    <message>
        <source>New buckets will appear here.</source>
        <extracomment>Below &quot;No Buckets yet&quot;. English: &quot;New &quot; + the noun in lower case + &quot;s will appear here.&quot;</extracomment>
        <translation>Neue Buckets erscheinen hier.</translation>
    </message>
    <message>
        <source>New files will appear here.</source>
        <extracomment>Below &quot;No Files yet&quot;. English: &quot;New &quot; + the noun in lower case + &quot;s will appear here.&quot;</extracomment>
        <translation>Neue Dateien erscheinen hier.</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>%1: %2</source>
        <extracomment>What a screen reader says for a settings row: %1 is the row&apos;s label, %2 its value.</extracomment>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Settings</source>
        <translation>Einstellungen</translation>
    </message>
    <message>
        <source>Updates</source>
        <translation>Aktualisierungen</translation>
    </message>
    <message>
        <source>Backend</source>
        <translation>Backend</translation>
    </message>
    <message>
        <source>Status</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>About</source>
        <translation>Über</translation>
    </message>
    <message>
        <source>Current version</source>
        <translation>Aktuelle Version</translation>
    </message>
    <message>
        <source>Check for updates</source>
        <translation>Nach Aktualisierungen suchen</translation>
    </message>
    <message>
        <source>Base URL</source>
        <translation>Basis-URL</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>Auf Standard zurücksetzen</translation>
    </message>
    <message>
        <source>Reconnect</source>
        <translation>Neu verbinden</translation>
    </message>
    <message>
        <source>Connection</source>
        <translation>Verbindung</translation>
    </message>
    <message>
        <source>App</source>
        <translation>App</translation>
    </message>
    <message>
        <source>Version</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>Latest</source>
        <translation>Neueste</translation>
    </message>
    <message>
        <source>Download v%1</source>
        <extracomment>The download button; %1 is the new version number, e.g. 1.2.0.</extracomment>
        <translation>v%1 herunterladen</translation>
    </message>
    <message>
        <source>You&apos;re up to date.</source>
        <translation>Sie sind auf dem neuesten Stand.</translation>
    </message>
    <message>
        <source>Offline (demo)</source>
        <translation>Offline (Demo)</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>Verbunden</translation>
    </message>
    <message>
        <source>Detail</source>
        <translation>Details</translation>
    </message>
</context>
<context>
    <name>TransportError</name>
    <message>
        <source>The request timed out.</source>
        <translation>Zeitüberschreitung bei der Anfrage.</translation>
    </message>
</context>
<context>
    <name>UpdateBanner</name>
    <message>
        <source>Download</source>
        <translation>Herunterladen</translation>
    </message>
    <message>
        <source>Update available — v%1</source>
        <extracomment>%1 is the new version number, e.g. 1.2.0.</extracomment>
        <translation>Aktualisierung verfügbar — v%1</translation>
    </message>
</context>
</TS>
